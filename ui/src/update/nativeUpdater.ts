import { inLauncher, listenRaw } from '../native/bridge';
import { invoke, type ProgramChange } from '../native/commands';

export type Header = [name: string, value: string];

/** A newer launcher found by the native side; `rid` names it for the install. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
  /** The headers the check was made with; the download sends them again. */
  headers: Header[];
}

export type ChannelMessage =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/**
 * Answers the newer launcher, or null; outside the launcher nothing is asked.
 * The native side gives up on the request after `timeoutMs`.
 */
export async function checkForUpdate(headers: Header[], timeoutMs: number): Promise<UpdateHandle | null> {
  if (!inLauncher()) return null;
  const answer = await invoke(
    'updater.check',
    headers.length > 0 ? { headers, timeout: timeoutMs } : { timeout: timeoutMs },
  );
  const found = answer as Omit<UpdateHandle, 'headers'> | null | undefined;
  return found ? { ...found, headers } : null;
}

let lastChannel = 0;

async function withChannel(onMessage: (message: ChannelMessage) => void, run: (channel: number) => Promise<unknown>) {
  const channel = ++lastChannel;
  const unlisten = listenRaw<ChannelMessage>(`updater-channel-${channel}`, (e) => onMessage(e.payload));
  try {
    await run(channel);
  } finally {
    unlisten();
  }
}

/**
 * Downloads, verifies and installs. The check's headers are passed again
 * because passing any replaces the check's request options on the native
 * side: the check's time limit, which would cut a long download, is dropped.
 * Where the setup program takes over, the process ends here and this never settles.
 */
export function downloadAndInstall(handle: UpdateHandle, onMessage: (message: ChannelMessage) => void) {
  return withChannel(onMessage, (onEvent) =>
    invoke('updater.download_and_install', { rid: handle.rid, onEvent, headers: handle.headers }),
  );
}

/** Downloads and verifies only; the native side keeps the package for `installDownloaded`. */
export function downloadUpdate(handle: UpdateHandle, onMessage: (message: ChannelMessage) => void) {
  return withChannel(onMessage, (onEvent) =>
    invoke('updater.download', { rid: handle.rid, onEvent, headers: handle.headers }),
  );
}

/**
 * Hands the downloaded update over once no program change runs: the program
 * downloads running are waited for or cancelled. Fails when a paused download
 * would have to be waited for, or when `stopWaiting` ends the wait.
 */
export async function installDownloaded(handle: UpdateHandle, downloads: 'wait' | 'cancel'): Promise<void> {
  await invoke('updater.install', { rid: handle.rid, downloads });
}

/** The program installs and uninstalls running natively now. */
export async function programChanges(): Promise<ProgramChange[]> {
  return (await invoke('updater.program_changes')) ?? [];
}

/** Ends the wait of `installDownloaded` for program changes. */
export async function stopWaiting(): Promise<void> {
  await invoke('updater.stop_waiting');
}

export function restartLauncher(): Promise<unknown> {
  return invoke('process.restart');
}
