import { texts } from '../../i18n/texts';
import type { TestSendAnswer } from '../../native/commands';

/** What the relay said about one test, in the page's words. */
export function answerText(answer: TestSendAnswer | undefined, game: string): string {
  const t = texts.activity.testEvent;
  if (!answer) return t.failed;
  if (answer.answered === 200) return t.delivered(game, answer.tookMs.toFixed(1));
  if (answer.answered === 404) return t.notRunning(game);
  return t.unreachable(game);
}
