import { useEffect, useId, useRef, useState } from 'react';

import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';

type Preview = { kind: 'args'; args: string[] } | { kind: 'invalid' };

/**
 * The program's launch options: the text as the user types it, and beneath it
 * the arguments the launcher will pass, split by the launcher itself so that
 * what is shown is exactly what the program gets.
 */
export function LaunchOptionsPanel({ slug }: { slug: string }) {
  const t = texts.program;
  const inputId = useId();
  const [saved, setSaved] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [preview, setPreview] = useState<Preview>({ kind: 'args', args: [] });
  const [note, setNote] = useState<'saved' | 'failed' | null>(null);
  const [saving, setSaving] = useState(false);
  // Splits answer in any order; only the answer for the latest text is shown.
  const latest = useRef(0);

  useEffect(() => {
    let live = true;
    invoke('launch_options.get', { slug }).then(
      (answer) => {
        if (!live || !answer) return;
        setSaved(answer.text);
        setText(answer.text);
        setPreview({ kind: 'args', args: answer.args });
      },
      (error) => logFailure(`launch options of "${slug}" failed:`, error),
    );
    return () => {
      live = false;
    };
  }, [slug]);

  const edit = (value: string) => {
    setText(value);
    setNote(null);
    const asked = ++latest.current;
    invoke('launch_options.split', { text: value }).then(
      (args) => {
        if (asked === latest.current && args) setPreview({ kind: 'args', args });
      },
      () => {
        if (asked === latest.current) setPreview({ kind: 'invalid' });
      },
    );
  };

  const save = () => {
    setSaving(true);
    invoke('launch_options.set', { slug, text })
      .then(
        (answer) => {
          if (!answer) return;
          setSaved(answer.text);
          setText(answer.text);
          setPreview({ kind: 'args', args: answer.args });
          setNote('saved');
        },
        (error) => {
          logFailure(`saving the launch options of "${slug}" failed:`, error);
          setNote('failed');
        },
      )
      .finally(() => setSaving(false));
  };

  const unchanged = saved === null || text === saved;
  return (
    <section className="panel is-launch-options" aria-label={t.launchOptionsHeading}>
      <header className="panel-head">
        <h2>{t.launchOptionsHeading}</h2>
      </header>
      <label className="launch-options-label" htmlFor={inputId}>
        {t.launchOptionsLabel}
      </label>
      <div className="launch-options-row">
        <input
          id={inputId}
          className="launch-options-input"
          value={text}
          spellCheck={false}
          autoComplete="off"
          disabled={saved === null}
          onChange={(event) => edit(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !unchanged && preview.kind === 'args' && !saving) save();
          }}
        />
        <button
          className="btn btn-quiet"
          disabled={unchanged || preview.kind === 'invalid' || saving}
          onClick={save}
        >
          {t.launchOptionsSave}
        </button>
      </div>
      {preview.kind === 'invalid' ? (
        <p className="launch-options-preview is-error" role="alert">
          {t.launchOptionsInvalid}
        </p>
      ) : (
        <div className="launch-options-preview">
          <span>{t.launchOptionsPassedAs}</span>
          {preview.args.length === 0 ? (
            <span className="is-muted">{t.launchOptionsNone}</span>
          ) : (
            <ol aria-label={t.launchOptionsPassedAs}>
              {preview.args.map((arg, index) => (
                <li key={index}>
                  <code className={arg === '' ? 'is-empty' : undefined}>{arg}</code>
                </li>
              ))}
            </ol>
          )}
        </div>
      )}
      <p className="panel-text is-muted">
        {note === 'saved' ? t.launchOptionsSaved : note === 'failed' ? t.launchOptionsSaveFailed : t.launchOptionsHint}
      </p>
    </section>
  );
}
