// The launcher hands cloud webhooks to the relay's own route, which sends only
// plain names; an address it could never deliver is refused when it arrives.
const NAME_LIMIT = 64;
const NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/;
const QUERY = /^[A-Za-z0-9._~=&%+-]*$/;

const isPlainName = (name: string) => name.length <= NAME_LIMIT && NAME.test(name);

export const isPlainSlug = isPlainName;

/** Names joined by '/', then an optional query of URL-safe bytes. */
export function isPlainEventPath(eventPath: string): boolean {
  const query = eventPath.indexOf('?');
  const path = query === -1 ? eventPath : eventPath.slice(0, query);
  if (query !== -1 && !QUERY.test(eventPath.slice(query + 1))) return false;
  return path.split('/').every(isPlainName);
}
