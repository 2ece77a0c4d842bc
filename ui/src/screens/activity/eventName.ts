/** The relay's plain names, as the launcher checks them again before sending. */
const plainEventPath =
  /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}(\/[A-Za-z0-9_-][A-Za-z0-9._-]{0,63})*(\?[A-Za-z0-9._~=&%+-]*)?$/;

export function isPlainEventPath(event: string): boolean {
  return plainEventPath.test(event);
}

/** The largest body the launcher sends or keeps for a replay. */
export const BODY_LIMIT_BYTES = 64 * 1024;
