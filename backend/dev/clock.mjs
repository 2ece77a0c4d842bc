// One logical clock for the deployment: every write moves it forward, and each
// client connection is told how far it has seen.
export class Clock {
  #ts = BigInt(Date.now()) * 1000n;
  now() {
    return this.#ts;
  }
  tick() {
    const wall = BigInt(Date.now()) * 1000n;
    this.#ts = wall > this.#ts ? wall : this.#ts + 1n;
    return this.#ts;
  }
}
