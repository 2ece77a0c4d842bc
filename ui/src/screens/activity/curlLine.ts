/** The relay's webhook route; the launcher always listens on this port. */
export const relayOrigin = 'http://127.0.0.1:9870';

/** One shell word, whatever it holds: single quotes, each inner one closed, escaped and reopened. */
export function shellQuote(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

/**
 * The webhook as a stream tool sends it. The route takes no key or token, so
 * the line carries nothing but the address, the content type and the body;
 * it is not marked as a test: it stands for the tool.
 */
export function curlLine(slug: string, eventPath: string, body: string): string {
  return [
    'curl -X POST',
    shellQuote(`${relayOrigin}/webhook/${slug}/${eventPath}`),
    '-H',
    shellQuote('Content-Type: application/json'),
    '--data-binary',
    shellQuote(body),
  ].join(' ');
}
