import { useQuery } from 'convex/react';
import { makeFunctionReference } from 'convex/server';
import { useState, type CSSProperties } from 'react';

import { texts } from '../../i18n/texts';
import {
  accentOf,
  isDismissible,
  isShown,
  readDismissedVersion,
  storeDismissedVersion,
  type StatusNotice,
} from './notice';
import './banner.css';

const getStatusBanner = makeFunctionReference<'query', Record<string, never>, StatusNotice | null>(
  'statusBanner:getStatusBanner',
);

/** The backend's current notice; subscribed whether or not anyone is signed in. */
export function StatusBanner() {
  const notice = useQuery(getStatusBanner, {});
  const [dismissed, setDismissed] = useState(readDismissedVersion);
  if (!isShown(notice, dismissed)) return null;

  const dismiss = () => {
    storeDismissedVersion(notice.version);
    setDismissed(notice.version);
  };
  return (
    <div
      className="status-banner"
      role="status"
      data-severity={notice.severity}
      style={{ '--accent': accentOf(notice.severity) } as CSSProperties}
    >
      <span className="status-banner-dot" />
      <p className="status-banner-message">{notice.message}</p>
      {isDismissible(notice) && (
        <button
          className="status-banner-dismiss"
          title={texts.banner.dismiss}
          aria-label={texts.banner.dismiss}
          onClick={dismiss}
        >
          ✕
        </button>
      )}
    </div>
  );
}
