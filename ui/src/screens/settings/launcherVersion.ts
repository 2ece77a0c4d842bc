import { useEffect, useState } from 'react';

import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';

/** Asked once when the view is created: "..." until it answers, "dev" when it cannot. */
export function useLauncherVersion(): string {
  const [version, setVersion] = useState('...');
  useEffect(() => {
    let live = true;
    invoke('app.version').then(
      (answer) => live && setVersion(typeof answer === 'string' && answer !== '' ? answer : 'dev'),
      (error) => {
        logFailure('launcher version request failed:', error);
        if (live) setVersion('dev');
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}
