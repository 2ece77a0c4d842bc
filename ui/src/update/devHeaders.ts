import { logFailure } from '../native/bridge';
import { backendAuthHolds, report } from '../telemetry/telemetry';
import { mintChannelToken } from './channelToken';
import type { Header } from './nativeUpdater';

function tokenOf(answer: unknown): string {
  const token = (answer as { token?: unknown } | null)?.token;
  return typeof token === 'string' ? token : '';
}

/** Made before every check: a dev tester's checks ask for the pre-release channel. */
export async function devChannelHeaders(): Promise<Header[]> {
  if (!backendAuthHolds()) return [];
  try {
    const token = tokenOf(await mintChannelToken());
    return token ? [['Authorization', `Bearer ${token}`]] : [];
  } catch (error) {
    logFailure('dev-channel token mint failed:', error);
    report({ severity: 'warning', area: 'update', code: 'dev_token_mint_failed', message: error });
    return [];
  }
}
