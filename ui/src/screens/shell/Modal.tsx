import * as Dialog from '@radix-ui/react-dialog';
import type { CSSProperties, ReactNode } from 'react';

interface ModalProps {
  /** Escape, or a press that starts outside the box when `closeOnOutsidePress`. */
  onClose(): void;
  closeOnOutsidePress?: boolean;
  overlayClassName: string;
  className: string;
  style?: CSSProperties;
  children: ReactNode;
}

/**
 * The one modal dialog of the interface, always open while mounted. It is
 * drawn above the page, takes focus, keeps it inside until closed, and hides
 * everything else from assistive technology; its name comes from the
 * `ModalTitle` inside it.
 */
export function Modal({
  onClose,
  closeOnOutsidePress = true,
  overlayClassName,
  className,
  style,
  children,
}: ModalProps) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        {/* The box sits inside its overlay, which centres it; a press on the overlay is outside the box. */}
        <Dialog.Overlay className={overlayClassName} style={style}>
          <Dialog.Content
            className={className}
            aria-describedby={undefined}
            onPointerDownOutside={closeOnOutsidePress ? undefined : (event) => event.preventDefault()}
          >
            {children}
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export const ModalTitle = Dialog.Title;
