import { describe, expect, it } from 'vitest';

import { createTokenProvider, type TokenRequest } from './tokenProvider';

/** A token endpoint whose answers the test releases one by one. */
function fakeEndpoint() {
  const waiting: Array<(answer: Awaited<ReturnType<TokenRequest>> | Error) => void> = [];
  const request: TokenRequest = () =>
    new Promise((resolve, reject) => {
      waiting.push((answer) => (answer instanceof Error ? reject(answer) : resolve(answer)));
    });
  return {
    request,
    get calls() {
      return waiting.length;
    },
    answer: (index: number, answer: Awaited<ReturnType<TokenRequest>> | Error) => waiting[index](answer),
  };
}

describe('token provider', () => {
  it('shares one running request, then answers from the cache until forced', async () => {
    const endpoint = fakeEndpoint();
    const provider = createTokenProvider(endpoint.request);

    const first = provider.fetchAccessToken({ forceRefreshToken: false });
    const second = provider.fetchAccessToken({ forceRefreshToken: false });
    expect(endpoint.calls).toBe(1);
    endpoint.answer(0, { data: { token: 'jwt-1' } });
    expect(await first).toBe('jwt-1');
    expect(await second).toBe('jwt-1');

    expect(await provider.fetchAccessToken({ forceRefreshToken: false })).toBe('jwt-1');
    expect(endpoint.calls).toBe(1);

    const forced = provider.fetchAccessToken({ forceRefreshToken: true });
    expect(endpoint.calls).toBe(2);
    endpoint.answer(1, { data: { token: 'jwt-2' } });
    expect(await forced).toBe('jwt-2');
    expect(provider.cached()).toBe('jwt-2');
  });

  it('a forced call starts its own request even while one is running', async () => {
    const endpoint = fakeEndpoint();
    const provider = createTokenProvider(endpoint.request);
    const plain = provider.fetchAccessToken({ forceRefreshToken: false });
    const forced = provider.fetchAccessToken({ forceRefreshToken: true });
    expect(endpoint.calls).toBe(2);
    endpoint.answer(0, { data: { token: 'old' } });
    endpoint.answer(1, { data: { token: 'new' } });
    expect([await plain, await forced]).toEqual(['old', 'new']);
  });

  it.each([
    ['an answer without a token', { data: { token: null } }],
    ['an answer without data', { data: null }],
    ['a failed request', new Error('offline')],
  ] as const)('%s caches none and the next call asks again', async (_, answer) => {
    const endpoint = fakeEndpoint();
    const provider = createTokenProvider(endpoint.request);
    const first = provider.fetchAccessToken({ forceRefreshToken: false });
    endpoint.answer(0, answer);
    expect(await first).toBeNull();
    expect(provider.cached()).toBeNull();

    const again = provider.fetchAccessToken({ forceRefreshToken: false });
    expect(endpoint.calls).toBe(2);
    endpoint.answer(1, { data: { token: 'jwt' } });
    expect(await again).toBe('jwt');
  });

  it('dropping the cached token tells subscribers and makes the next call ask', async () => {
    const endpoint = fakeEndpoint();
    const provider = createTokenProvider(endpoint.request);
    let told = 0;
    provider.subscribe(() => told++);
    const first = provider.fetchAccessToken({ forceRefreshToken: false });
    endpoint.answer(0, { data: { token: 'jwt' } });
    await first;
    provider.drop();
    expect(told).toBe(2);
    expect(provider.cached()).toBeNull();
    void provider.fetchAccessToken({ forceRefreshToken: false });
    expect(endpoint.calls).toBe(2);
  });

  it('after end, a token already on its way is not kept and none is given until resume', async () => {
    const endpoint = fakeEndpoint();
    const provider = createTokenProvider(endpoint.request);
    const onItsWay = provider.fetchAccessToken({ forceRefreshToken: true });
    provider.end();
    endpoint.answer(0, { data: { token: 'stale' } });
    expect(await onItsWay).toBeNull();
    expect(provider.cached()).toBeNull();
    expect(await provider.fetchAccessToken({ forceRefreshToken: true })).toBeNull();
    expect(endpoint.calls).toBe(1);

    provider.resume();
    const fresh = provider.fetchAccessToken({ forceRefreshToken: false });
    endpoint.answer(1, { data: { token: 'fresh' } });
    expect(await fresh).toBe('fresh');
  });
});
