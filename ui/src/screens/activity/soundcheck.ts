import type { TestSendAnswer } from '../../native/commands';

/** A short rehearsal, paced so that it never floods the game: one event every 200 ms for 10 s. */
export const SOUNDCHECK_COUNT = 50;
export const SOUNDCHECK_INTERVAL_MS = 200;
/** Above this a game is close to the relay's 250 ms, after which it is dropped. */
export const SLOW_ANSWER_MS = 100;

export type FailureKind = 'unreachable' | 'not_running' | 'relay';

export interface SoundcheckResult {
  count: number;
  sent: number;
  delivered: number;
  failed: number;
  /** The relay's round trips of the delivered events. */
  answerMs: number[];
  firstFailure?: FailureKind;
  stopped: boolean;
}

export interface SoundcheckEvent {
  name: string;
  body: string;
}

export interface SoundcheckRun {
  events: readonly SoundcheckEvent[];
  send: (event: SoundcheckEvent) => Promise<TestSendAnswer | undefined>;
  signal: AbortSignal;
  /** Resolves after `ms`, or at once when the signal aborts. */
  pause: (ms: number) => Promise<void>;
  onProgress?: (result: SoundcheckResult) => void;
  count?: number;
  intervalMs?: number;
}

function failureOf(answer: TestSendAnswer | undefined): FailureKind | undefined {
  if (!answer) return 'relay';
  if (answer.answered === 200) return undefined;
  return answer.answered === 404 ? 'not_running' : 'unreachable';
}

/**
 * Sends the events in turn, each after the previous one was answered and its
 * slot came. The first failure ends the run: a game that failed once is no
 * longer relayed to, so the rest could only fail too.
 */
export async function runSoundcheck(run: SoundcheckRun): Promise<SoundcheckResult> {
  const count = run.count ?? SOUNDCHECK_COUNT;
  const interval = run.intervalMs ?? SOUNDCHECK_INTERVAL_MS;
  const result: SoundcheckResult = { count, sent: 0, delivered: 0, failed: 0, answerMs: [], stopped: false };
  for (let index = 0; index < count; index++) {
    if (run.signal.aborted) {
      result.stopped = true;
      break;
    }
    const started = Date.now();
    const event = run.events[index % run.events.length];
    let answer: TestSendAnswer | undefined;
    try {
      answer = await run.send(event);
    } catch {
      answer = undefined;
    }
    result.sent++;
    const failure = failureOf(answer);
    if (failure) {
      result.failed++;
      result.firstFailure = failure;
      run.onProgress?.({ ...result });
      break;
    }
    result.delivered++;
    result.answerMs.push(answer!.tookMs);
    run.onProgress?.({ ...result, answerMs: [...result.answerMs] });
    if (index + 1 < count) await run.pause(Math.max(0, interval - (Date.now() - started)));
  }
  if (run.signal.aborted && result.sent < count && !result.firstFailure) result.stopped = true;
  return result;
}

export function median(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export type VerdictState = 'clean' | 'slow' | 'failed' | 'stopped';

export function verdictState(result: SoundcheckResult): VerdictState {
  if (result.firstFailure) return 'failed';
  if (result.stopped) return 'stopped';
  return Math.max(0, ...result.answerMs) >= SLOW_ANSWER_MS ? 'slow' : 'clean';
}
