import { useEffect, useRef } from 'react';

import { texts } from '../../i18n/catalogue';
import type { CloseGuard } from './closeGuard';

export function CloseGuardDialog({ guard }: { guard: CloseGuard }) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const { running } = guard;

  useEffect(() => {
    if (running) cancelRef.current?.focus();
  }, [running]);

  if (!running) return null;
  const t = texts.closeGuard;
  return (
    <div className="backdrop close-guard" onKeyDown={(e) => e.key === 'Escape' && guard.cancel()}>
      <div className="dialog" role="dialog" aria-modal="true" aria-labelledby="close-guard-title">
        <h2 id="close-guard-title" className="dialog-title">
          {t.title}
        </h2>
        <p className="dialog-body">{t.body(running.length)}</p>
        <div className="close-guard-label">{t.runningHeading}</div>
        <ul className="close-guard-games">
          {running.map((slug) => (
            <li key={slug}>{slug}</li>
          ))}
        </ul>
        <div className="dialog-actions">
          <button ref={cancelRef} className="btn btn-quiet" onClick={guard.cancel}>
            {t.cancel}
          </button>
          <button className="btn btn-quiet" onClick={guard.minimize}>
            {t.minimize}
          </button>
          <button className="btn btn-danger" onClick={guard.confirm}>
            {t.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
