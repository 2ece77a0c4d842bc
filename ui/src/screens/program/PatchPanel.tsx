import { useLayoutEffect, useRef, useState } from 'react';

import { texts } from '../../i18n/texts';
import type { LatestRelease } from './installTarget';

// Sub-pixel line boxes make full and visible heights differ slightly even when
// everything fits; only a real extra line should offer the full notes.
const overflowSlack = 2;

interface PatchPanelProps {
  live: boolean;
  /** undefined while the backend has not answered yet. */
  latest: LatestRelease | null | undefined;
  onReadMore(): void;
}

export function hasNotes(latest: LatestRelease | null | undefined): latest is LatestRelease {
  return !!latest && latest.releaseNotes.trim() !== '';
}

export function PatchPanel({ live, latest, onReadMore }: PatchPanelProps) {
  const notesRef = useRef<HTMLParagraphElement>(null);
  const [overflows, setOverflows] = useState(false);

  useLayoutEffect(() => {
    const notes = notesRef.current;
    setOverflows(!!notes && notes.scrollHeight - notes.clientHeight > overflowSlack);
  }, [latest]);

  let content;
  if (!live) content = <p className="panel-text">{texts.program.soonNote}</p>;
  else if (latest === undefined)
    content = <div className="spinner panel-spinner" role="progressbar" aria-label={texts.program.patchHeading} />;
  else if (hasNotes(latest))
    content = (
      <>
        <p ref={notesRef} className="panel-text is-clamped">
          {latest.releaseNotes}
        </p>
        {overflows && (
          <button className="read-more" onClick={onReadMore}>
            {texts.program.readMore}
          </button>
        )}
      </>
    );
  else content = <p className="panel-text is-muted">{texts.program.patchEmpty}</p>;

  return (
    <section className="panel" aria-label={texts.program.patchHeading}>
      <header className="panel-head">
        <h2>{texts.program.patchHeading}</h2>
        {live && latest && <span className="panel-version">v{latest.version}</span>}
      </header>
      {content}
    </section>
  );
}
