import { useEffect, useState } from 'react';

import { inLauncher, logFailure } from '../native/bridge';
import { invoke } from '../native/commands';
import { programs } from './programs';

/** Slugs with a non-empty installed version; a failed question counts as not installed. */
export async function readInstalledSet(): Promise<Set<string>> {
  const answers = await Promise.all(
    programs.map((program) =>
      invoke('tool_installed_version', { slug: program.slug }).then(
        (version) => (version ? program.slug : null),
        (error) => {
          logFailure(`installed version of "${program.slug}" failed:`, error);
          return null;
        },
      ),
    ),
  );
  return new Set(answers.filter((slug): slug is string => slug !== null));
}

/** Asked once per mount: empty until every answer is in, never refreshed while mounted. */
export function useInstalledSet(): Set<string> {
  const [installed, setInstalled] = useState<Set<string>>(() => new Set());
  useEffect(() => {
    if (!inLauncher()) return;
    let live = true;
    readInstalledSet().then((set) => {
      if (live) setInstalled(set);
    });
    return () => {
      live = false;
    };
  }, []);
  return installed;
}
