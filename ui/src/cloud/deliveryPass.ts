// One pass over the streamer's waiting cloud webhooks: each for a running game
// is claimed on the backend, handed to the relay's own route, and acknowledged.
// A claim comes before the send and is made once, so a launcher that closes
// mid-way never sends an event twice; the backend reports such an event as
// unknown.
import { errorText } from '../native/bridge';

export type WaitingCloudEvent = {
  id: string;
  slug: string;
  eventPath: string;
  body: string;
  receivedAt: number;
  expiresAt: number;
};

export type CloudAck = 'delivered' | 'gameFailed' | 'noGame';

export interface DeliveryPorts {
  runningGames(): Promise<string[]>;
  /** True when this launcher now holds the event; false when it was taken or ended. */
  claim(id: string): Promise<boolean>;
  /** The relay's answer status; throws with the command's text when nothing was answered. */
  send(slug: string, eventPath: string, body: string): Promise<number>;
  acknowledge(id: string, outcome: CloudAck): Promise<unknown>;
}

// Refusals after which the relay sent nothing: the event may wait for the game.
const NOTHING_SENT = [/^no running game /, /^the relay is not running$/, /^the relay is not listening$/];

function ackOfAnswer(status: number): CloudAck {
  if (status >= 200 && status < 300) return 'delivered';
  if (status === 404) return 'noGame';
  return 'gameFailed';
}

/**
 * Delivers, oldest first, the events whose game runs; the others wait. An
 * event whose send ended without the relay's answer is left claimed and not
 * acknowledged: whether the game got it is not known.
 */
export async function deliverWaiting(events: WaitingCloudEvent[], ports: DeliveryPorts): Promise<void> {
  if (events.length === 0) return;
  const running = new Set(await ports.runningGames());
  for (const event of events) {
    if (!running.has(event.slug)) continue;
    if (!(await ports.claim(event.id))) continue;
    let outcome: CloudAck | null;
    try {
      outcome = ackOfAnswer(await ports.send(event.slug, event.eventPath, event.body));
    } catch (error) {
      const text = errorText(error);
      outcome = NOTHING_SENT.some((pattern) => pattern.test(text)) ? 'noGame' : null;
    }
    if (outcome !== null) await ports.acknowledge(event.id, outcome);
  }
}
