import { useEffect, useRef, useState } from 'react';

import type { ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';
import {
  median,
  runSoundcheck,
  SOUNDCHECK_COUNT,
  SOUNDCHECK_INTERVAL_MS,
  verdictState,
  type SoundcheckEvent,
  type SoundcheckResult,
} from './soundcheck';

function pauseFor(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

const fallbackEvents: SoundcheckEvent[] = [{ name: 'soundcheck', body: '{}' }];

export function verdictText(result: SoundcheckResult, game: string): string {
  const t = texts.activity.soundcheck;
  const slowest = Math.max(0, ...result.answerMs).toFixed(1);
  switch (verdictState(result)) {
    case 'clean':
      return t.allReached(result.count, game, slowest);
    case 'slow':
      return t.slow(result.count, game, slowest);
    case 'stopped':
      return t.stopped(result.sent, result.count, result.delivered);
    case 'failed': {
      const reason =
        result.firstFailure === 'not_running'
          ? t.reasonNotRunning
          : result.firstFailure === 'relay'
            ? t.reasonRelay
            : t.reasonUnreachable;
      return t.partly(result.delivered, result.count, game, reason);
    }
  }
}

export function Soundcheck({
  slug,
  name,
  program,
  onFinished,
}: {
  slug: string;
  name: string;
  program?: ProgramRecord;
  /** Told also when the card is gone by then: a game the relay dropped loses its card. */
  onFinished?: (result: SoundcheckResult) => void;
}) {
  const t = texts.activity.soundcheck;
  const [progress, setProgress] = useState<SoundcheckResult | null>(null);
  const [result, setResult] = useState<SoundcheckResult | null>(null);
  const running = useRef<AbortController | null>(null);
  const [busy, setBusy] = useState(false);

  // Leaving the page ends the burst.
  useEffect(() => () => running.current?.abort(), []);

  const start = () => {
    // One run at a time: a second press while one is under way does nothing.
    if (running.current) return;
    const controller = new AbortController();
    running.current = controller;
    setBusy(true);
    setResult(null);
    setProgress(null);
    const samples = program?.sampleEvents?.length ? program.sampleEvents : fallbackEvents;
    runSoundcheck({
      events: samples,
      send: (event) => invoke('relay_send_test', { slug, event: event.name, body: event.body }),
      signal: controller.signal,
      pause: (ms) => pauseFor(ms, controller.signal),
      onProgress: setProgress,
    })
      .then(
        (finished) => {
          setResult(finished);
          onFinished?.(finished);
        },
        (error) => logFailure('soundcheck failed', error),
      )
      .finally(() => {
        running.current = null;
        setBusy(false);
        setProgress(null);
      });
  };

  const shown = progress ?? result;
  return (
    <div className="activity-soundcheck">
      <p className="activity-soundcheck-about">
        {t.about(SOUNDCHECK_COUNT, (SOUNDCHECK_COUNT * SOUNDCHECK_INTERVAL_MS) / 1000)}
      </p>
      <div className="activity-test-actions">
        <button type="button" className="activity-button" onClick={start} disabled={busy}>
          {t.run}
        </button>
        {busy && (
          <button type="button" className="activity-button" onClick={() => running.current?.abort()}>
            {t.stop}
          </button>
        )}
      </div>
      <div role="status" aria-live="polite" className="activity-soundcheck-status">
        {progress && <p>{t.progress(progress.sent, progress.count)}</p>}
        {shown && (
          <dl className="activity-soundcheck-figures">
            <div>
              <dt>{t.deliveredLabel}</dt>
              <dd data-figure="delivered">{shown.delivered}</dd>
            </div>
            <div>
              <dt>{t.failedLabel}</dt>
              <dd data-figure="failed">{shown.failed}</dd>
            </div>
            <div>
              <dt>{t.medianLabel}</dt>
              <dd data-figure="median">{t.ms(median(shown.answerMs).toFixed(1))}</dd>
            </div>
            <div>
              <dt>{t.slowestLabel}</dt>
              <dd data-figure="slowest">{t.ms(Math.max(0, ...shown.answerMs).toFixed(1))}</dd>
            </div>
          </dl>
        )}
        {result && (
          <p className="activity-verdict" data-verdict={verdictState(result)}>
            {verdictText(result, name)}
          </p>
        )}
      </div>
    </div>
  );
}
