import { useEffect, useRef, useState } from 'react';

import { logFailure } from '../../native/bridge';
import { invoke, type InstallProgress } from '../../native/commands';

type Request = 'pause' | 'resume';

/** A press whose outcome no event has shown yet; `after` is the payload shown when it was pressed. */
interface Pending {
  request: Request;
  id: number;
  after: InstallProgress | null;
}

const shows = (request: Request, progress: InstallProgress) =>
  request === 'pause' ? progress.phase === 'paused' : progress.phase === 'download' || progress.phase === 'restarted';

/** Whether this program's download can be paused, resumed or cancelled now. */
export const downloading = (progress: InstallProgress | null) =>
  progress?.phase === 'download' || progress?.phase === 'paused' || progress?.phase === 'restarted';

/**
 * Pause, resume and cancel of the running download of `slug`. The shown state
 * follows the press at once, not the event: a "download" event sent just
 * before the transfer stopped can arrive after the press, and the button must
 * not flip back under the user's finger. A refused press (the download ended
 * meanwhile) is only logged; the events then tell what happened.
 */
export function useDownloadControls(slug: string, progress: InstallProgress | null, onCancelled: () => void) {
  const [pending, setPending] = useState<Pending | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const requests = useRef(0);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    if (!downloading(progress)) {
      setPending(null);
      setCancelling(false);
    } else if (pending && progress !== pending.after && shows(pending.request, progress!)) {
      setPending(null);
    }
  }, [progress, pending]);

  const paused = pending ? pending.request === 'pause' : progress?.phase === 'paused';

  const toggle = () => {
    if (cancelling) return;
    const request: Request = paused ? 'resume' : 'pause';
    const id = ++requests.current;
    setPending({ request, id, after: progress });
    invoke(request === 'pause' ? 'pause_download' : 'resume_download', { slug }).catch((error) => {
      logFailure(`${request === 'pause' ? 'pausing' : 'resuming'} the download failed:`, error);
      if (live.current) setPending((current) => (current?.id === id ? null : current));
    });
  };

  const cancel = () => {
    if (cancelling) return;
    setCancelling(true);
    invoke('cancel_install', { slug }).then(
      () => live.current && onCancelled(),
      (error) => {
        logFailure('cancelling the install failed:', error);
        if (live.current) setCancelling(false);
      },
    );
  };

  return { paused, cancelling, toggle, cancel };
}
