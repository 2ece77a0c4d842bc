import { inLauncher, listenRaw } from '../native/bridge';
import { invoke } from '../native/commands';

/** A newer launcher found by the native side; `rid` names it for the install. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
}

export type Header = [name: string, value: string];

export type ChannelMessage =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** Answers the newer launcher, or null; outside the launcher nothing is asked. */
export async function checkForUpdate(headers: Header[] = []): Promise<UpdateHandle | null> {
  if (!inLauncher()) return null;
  const answer = await invoke('updater.check', headers.length > 0 ? { headers } : {});
  return (answer as UpdateHandle | null | undefined) ?? null;
}

let lastChannel = 0;

/**
 * Downloads, verifies and installs; the download reuses the check's headers on
 * the native side, so none are passed. Where the setup program takes over, the
 * process ends here and this never settles.
 */
export async function downloadAndInstall(handle: UpdateHandle, onMessage: (message: ChannelMessage) => void) {
  const channel = ++lastChannel;
  const unlisten = listenRaw<ChannelMessage>(`updater-channel-${channel}`, (e) => onMessage(e.payload));
  try {
    await invoke('updater.download_and_install', { rid: handle.rid, onEvent: channel });
  } finally {
    unlisten();
  }
}

export function restartLauncher(): Promise<unknown> {
  return invoke('process.restart');
}
