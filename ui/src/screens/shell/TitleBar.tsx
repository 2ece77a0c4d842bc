import type { MouseEvent, ReactNode } from 'react';

import { texts } from '../../i18n/texts';
import { minimizeWindow, requestClose, startDragging } from '../../native/window';
import { useUpdater } from '../../update/UpdaterProvider';
import { CloseIcon, MinimizeIcon } from './icons';
import { OfflineNote } from './OfflineNote';

// The native side starts a move from the press it is handling, so dragging
// must be asked for on mousedown, and only outside the right-hand controls.
function onBarMouseDown(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  if ((event.target as Element).closest('.titlebar-right')) return;
  startDragging();
}

export function TitleBar({ account }: { account?: ReactNode }) {
  const update = useUpdater();
  const showPill = update.available !== null && !update.installing;
  return (
    <header className="titlebar" onMouseDown={onBarMouseDown}>
      <div className="titlebar-left">
        <img className="titlebar-logo" src="/zandori_logo.svg" alt={texts.window.logoAlt} draggable={false} />
        <span className="titlebar-label">{texts.window.productLabel}</span>
        <OfflineNote />
      </div>
      <div className="titlebar-right">
        {showPill && (
          <button className="update-pill" onClick={update.installNow}>
            <span className="update-pill-dot" />
            {texts.update.available}
          </button>
        )}
        {account}
        <button
          className="window-button"
          title={texts.window.minimize}
          aria-label={texts.window.minimize}
          onClick={minimizeWindow}
        >
          <MinimizeIcon />
        </button>
        <button
          className="window-button window-close"
          title={texts.window.close}
          aria-label={texts.window.close}
          onClick={requestClose}
        >
          <CloseIcon />
        </button>
      </div>
    </header>
  );
}
