import type { ReactNode } from 'react';

import { useSignInSession } from '../../backend/session';
import { useUpdater } from '../../update/UpdaterProvider';
import { BootGate } from './BootGate';
import { CloseGuardDialog } from './CloseGuardDialog';
import { useCloseGuard } from './closeGuard';
import { useLoginDialog } from './loginDialogState';
import { MainArea, type Views } from './MainArea';
import { Rail } from './Rail';
import { TitleBar } from './TitleBar';
import { UpdateGuardDialog } from './UpdateGuardDialog';

/** Where the views of the other screens plug into the frame. */
export interface Slots {
  views: Views;
  account?: ReactNode;
  banner?: ReactNode;
  railIcons?: ReactNode;
  loginDialog?: ReactNode;
  /** Follows the links handed to the launcher once the views are up. */
  links?: ReactNode;
}

function Body({ views, railIcons, links }: Pick<Slots, 'views' | 'railIcons' | 'links'>) {
  const { pending } = useSignInSession();
  if (pending) {
    return (
      <div className="body-pending">
        <div className="spinner" />
      </div>
    );
  }
  return (
    <div className="body">
      <Rail icons={railIcons} />
      {links}
      <MainArea views={views} />
    </div>
  );
}

export function Shell({ views, account, banner, railIcons, loginDialog, links }: Slots) {
  const guard = useCloseGuard();
  const update = useUpdater();
  const login = useLoginDialog();
  return (
    <div className="shell">
      <CloseGuardDialog guard={guard} />
      <UpdateGuardDialog update={update} />
      <TitleBar account={account} />
      {banner}
      <BootGate update={update}>
        <Body views={views} railIcons={railIcons} links={links} />
      </BootGate>
      {login.open && loginDialog}
    </div>
  );
}
