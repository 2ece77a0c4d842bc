import { useEffect } from 'react';

import { useAccount } from '../backend/account';
import { setTelemetryAuth } from './telemetry';

/** Tells the reporter whether backend authentication holds; renders nothing. */
export function TelemetryAuth() {
  const { backendAuthenticated } = useAccount();
  useEffect(() => {
    setTelemetryAuth(backendAuthenticated);
    return () => setTelemetryAuth(false);
  }, [backendAuthenticated]);
  return null;
}
