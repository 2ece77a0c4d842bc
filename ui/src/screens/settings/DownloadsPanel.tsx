import { useEffect, useId, useRef, useState, type FormEvent } from 'react';

import { texts } from '../../i18n/texts';
import { formatSpeedLimit, parseSpeedLimit } from './speedLimit';
import { useDownloadLimit, type StoredLimit } from './useDownloadLimit';

function limitState(stored: StoredLimit): string {
  const t = texts.settings;
  if (stored.state === 'reading') return t.speedLimitReading;
  if (stored.state === 'unknown') return t.speedLimitUnknown;
  return stored.bytesPerSecond > 0 ? t.speedLimitOn(formatSpeedLimit(stored.bytesPerSecond)) : t.speedLimitOff;
}

const typedFor = (bytesPerSecond: number) => (bytesPerSecond > 0 ? formatSpeedLimit(bytesPerSecond) : '');

export function DownloadsPanel() {
  const t = texts.settings;
  const { stored, save } = useDownloadLimit();
  const [typed, setTyped] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const id = useId();
  const known = stored.state === 'known' ? stored.bytesPerSecond : null;

  // The field starts from what is stored, once that is known.
  useEffect(() => {
    if (known !== null) setTyped(typedFor(known));
  }, [known]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const bytesPerSecond = parseSpeedLimit(typed);
    if (bytesPerSecond === null) {
      setError(t.speedLimitInvalid);
      field.current?.focus();
      return;
    }
    setSaving(true);
    const saved = await save(bytesPerSecond);
    setSaving(false);
    setError(saved ? null : t.speedLimitSaveFailed);
    if (saved) setTyped(typedFor(bytesPerSecond));
  };

  return (
    <section className="page-panel settings-panel" aria-labelledby={`${id}-heading`}>
      <h2 className="page-heading" id={`${id}-heading`}>
        {t.downloadsHeading}
      </h2>
      <form className="settings-row" onSubmit={submit} noValidate>
        <label className="settings-label" htmlFor={`${id}-limit`}>
          {t.speedLimit}
        </label>
        <div className="settings-limit">
          <input
            ref={field}
            id={`${id}-limit`}
            className="settings-input"
            type="text"
            inputMode="decimal"
            autoComplete="off"
            placeholder={t.speedLimitPlaceholder}
            value={typed}
            disabled={stored.state === 'reading'}
            aria-invalid={error === t.speedLimitInvalid}
            aria-describedby={`${id}-hint${error ? ` ${id}-error` : ''}`}
            onChange={(event) => {
              setTyped(event.target.value);
              setError(null);
            }}
          />
          <button type="submit" className="settings-button is-quiet" disabled={stored.state === 'reading' || saving}>
            {t.speedLimitSave}
          </button>
        </div>
      </form>
      <p className="settings-hint" id={`${id}-hint`}>
        {t.speedLimitHint}
      </p>
      {error && (
        <p className="settings-error" id={`${id}-error`} role="alert">
          {error}
        </p>
      )}
      <p className="settings-hint" role="status">
        {limitState(stored)}
      </p>
    </section>
  );
}
