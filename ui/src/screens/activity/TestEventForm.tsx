import { useId, useState, type FormEvent } from 'react';

import type { ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';
import { BODY_LIMIT_BYTES, isPlainEventPath } from './eventName';
import { answerText } from './testAnswer';

type Notice = { kind: 'error' | 'result'; text: string } | null;

/** Checks the form as the launcher will; null when it may be sent. */
export function formProblem(event: string, body: string): string | null {
  if (!isPlainEventPath(event)) return texts.activity.testEvent.badEvent;
  if (new TextEncoder().encode(body).length > BODY_LIMIT_BYTES) return texts.activity.testEvent.tooLarge;
  try {
    JSON.parse(body);
  } catch (error) {
    return texts.activity.testEvent.badJson(error instanceof Error ? error.message : String(error));
  }
  return null;
}

export function TestEventForm({ slug, name, program }: { slug: string; name: string; program?: ProgramRecord }) {
  const t = texts.activity.testEvent;
  const samples = program?.sampleEvents ?? [];
  const [event, setEvent] = useState(samples[0]?.name ?? '');
  const [body, setBody] = useState(samples[0]?.body ?? '{}');
  const [sending, setSending] = useState(false);
  const [notice, setNotice] = useState<Notice>(null);
  const id = useId();

  const pickSample = (index: string) => {
    const sample = samples[Number(index)];
    if (!sample) return;
    setEvent(sample.name);
    setBody(sample.body);
    setNotice(null);
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (sending) return;
    const problem = formProblem(event, body);
    if (problem) {
      setNotice({ kind: 'error', text: problem });
      return;
    }
    setSending(true);
    setNotice(null);
    invoke('relay_send_test', { slug, event, body })
      .then(
        (answer) => setNotice({ kind: 'result', text: answerText(answer, name) }),
        (error) => {
          logFailure('relay_send_test failed', error);
          setNotice({ kind: 'error', text: t.failed });
        },
      )
      .finally(() => setSending(false));
  };

  const sampleIndex = samples.findIndex((sample) => sample.name === event && sample.body === body);
  return (
    <form className="activity-test-form" onSubmit={submit} aria-label={t.heading(name)} noValidate>
      {samples.length > 0 && (
        <label className="activity-field">
          <span>{t.sample}</span>
          <select value={sampleIndex} onChange={(e) => pickSample(e.target.value)}>
            <option value={-1} disabled>
              {t.noSample}
            </option>
            {samples.map((sample, index) => (
              <option key={sample.name} value={index}>
                {sample.label}
              </option>
            ))}
          </select>
        </label>
      )}
      <label className="activity-field">
        <span>{t.event}</span>
        <input value={event} onChange={(e) => setEvent(e.target.value)} spellCheck={false} required />
      </label>
      <label className="activity-field">
        <span>{t.body}</span>
        <textarea
          value={body}
          onChange={(e) => setBody(e.target.value)}
          rows={4}
          spellCheck={false}
          aria-describedby={notice?.kind === 'error' ? `${id}-notice` : undefined}
          aria-invalid={notice?.kind === 'error' ? true : undefined}
        />
      </label>
      <div className="activity-test-actions">
        <button type="submit" className="activity-button" disabled={sending}>
          {sending ? t.sending : t.send}
        </button>
        <span
          id={`${id}-notice`}
          className="activity-notice"
          data-kind={notice?.kind}
          role={notice?.kind === 'error' ? 'alert' : 'status'}
        >
          {notice?.text ?? ''}
        </span>
      </div>
    </form>
  );
}
