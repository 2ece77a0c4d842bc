// Stands in for a mail provider: each mail becomes a line in outbox.jsonl and
// its link is printed, so a developer can confirm an account by hand.
import { appendFileSync } from "node:fs";
import { join } from "node:path";

export class Outbox {
  constructor(dataDir, log) {
    this.path = join(dataDir, "outbox.jsonl");
    this.log = log;
  }

  async deliver(runtime) {
    const mails = await runtime.runInternal("mutation", "emails:takeUndelivered", {});
    for (const mail of mails) {
      appendFileSync(this.path, JSON.stringify({ ...mail, sentAt: new Date().toISOString() }) + "\n");
      this.log(`mail to ${mail.to}: ${mail.subject}\n  ${mail.url}`);
    }
  }
}
