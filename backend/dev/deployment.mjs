// The deployment as clients see it: functions run one write at a time, and
// after each write (also one by a scheduled function) the data is saved and
// every live query is re-run so that subscribers get the new answers.
import { Clock } from './clock.mjs';
import { Serial } from './serial.mjs';

export class Deployment {
  constructor({ runtime, store, log }) {
    this.runtime = runtime;
    this.store = store;
    this.log = log;
    this.clock = new Clock();
    this.serial = new Serial();
    this.sessions = new Set();
    runtime.onScheduledFunctionSettled(() => {
      this.serial
        .run(() => this.#publish(this.clock.tick()))
        .catch((error) => this.log(`publishing after a scheduled function failed: ${error.message}`));
    });
  }

  /**
   * Runs any public function; a mutation or action counts as a write. The
   * outcome is announced before subscribers are refreshed, because a client
   * settles a mutation only on the first push at or after its timestamp.
   */
  call(udfPath, args, identity, expectedKind, announce = () => {}) {
    return this.serial.run(async () => {
      let outcome;
      try {
        outcome = await this.runtime.callPublic(udfPath, args, identity, expectedKind);
      } catch (error) {
        outcome = { error };
      }
      // A failed mutation rolls back; a failed action may have written first.
      const wrote =
        outcome.kind === 'mutation' ||
        outcome.kind === 'action' ||
        (outcome.error !== undefined && expectedKind === 'action');
      const ts = wrote ? this.clock.tick() : this.clock.now();
      announce({ ...outcome, ts });
      if (wrote) await this.#publish(ts);
      if (outcome.error !== undefined) throw outcome.error;
      return { ...outcome, ts };
    });
  }

  /** Serves an HTTP action; any of them may write (sign-up, confirmation, sign-out). */
  http(path, init) {
    return this.serial.run(async () => {
      try {
        return await this.runtime.fetch(path, init);
      } finally {
        await this.#publish(this.clock.tick());
      }
    });
  }

  /** Runs an internal function for the admin route or the seed. */
  internal(kind, udfPath, args) {
    return this.serial.run(async () => {
      const result = await this.runtime.runInternal(kind, udfPath, args);
      if (kind !== 'query') await this.#publish(this.clock.tick());
      return result;
    });
  }

  /** Reads under the same ordering as writes, for a session building its first answers. */
  exclusive(task) {
    return this.serial.run(task);
  }

  async #publish(ts) {
    this.store.save(this.runtime.snapshot());
    for (const session of this.sessions) await session.refresh(ts);
  }
}
