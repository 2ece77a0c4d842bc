import { useEffect, useRef, useState } from 'react';

import { programs } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke, listen } from '../../native/commands';
import { useNavigation } from '../shell/viewState';
import { askInstalledVersion } from './installedVersion';
import { launchProgram } from './launchProgram';
import { openLink, type LinkDeps } from './openLink';
import './program.css';

const programName = (slug: string) => programs.find((program) => program.slug === slug)?.name ?? null;

/**
 * Takes the links handed to the launcher once the page is ready (they wait
 * natively until then) and as they come, one after the other; shows why the
 * last one could not be followed.
 */
export function LinkNotice() {
  const { showProgram } = useNavigation();
  const [notice, setNotice] = useState<string | null>(null);
  const deps = useRef<LinkDeps>({
    programName,
    showProgram,
    installedVersion: askInstalledVersion,
    launch: launchProgram,
  });
  deps.current.showProgram = showProgram;

  useEffect(() => {
    let live = true;
    let queue = Promise.resolve();
    const take = () => {
      queue = queue.then(async () => {
        try {
          for (const link of (await invoke('window.take_links')) ?? []) {
            const text = await openLink(link, deps.current);
            if (live) setNotice(text);
          }
        } catch (error) {
          logFailure('taking links failed:', error);
        }
      });
    };
    const unlisten = listen('links-waiting', take);
    take();
    return () => {
      live = false;
      unlisten();
    };
  }, []);

  if (notice === null) return null;
  return (
    <div className="link-notice" role="alert">
      <span>{notice}</span>
      <button type="button" className="link-notice-dismiss" onClick={() => setNotice(null)}>
        {texts.links.dismiss}
      </button>
    </div>
  );
}
