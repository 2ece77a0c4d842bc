// Runs tasks one at a time in arrival order, so that a write and the pushes it
// causes are never interleaved with another write.
export class Serial {
  #tail = Promise.resolve();
  run(task) {
    const result = this.#tail.then(task);
    this.#tail = result.catch(() => undefined);
    return result;
  }
}
