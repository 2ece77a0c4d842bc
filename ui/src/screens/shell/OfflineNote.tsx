import { useConvex } from 'convex/react';

import { useBackendOffline } from '../../backend/useBackendOffline';
import { texts } from '../../i18n/texts';

/** A quiet line while the backend cannot be reached; it goes when the connection returns. */
export function OfflineNote() {
  const offline = useBackendOffline(useConvex());
  if (!offline) return null;
  return (
    <span className="titlebar-offline" role="status">
      <span className="titlebar-offline-dot" />
      {texts.banner.offline}
    </span>
  );
}
