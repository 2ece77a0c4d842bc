import { invokeRaw, listenRaw, type NativeEvent, type Unlisten } from './bridge';

/**
 * "paused" is sent once when a download pauses; "download" events follow its resume.
 * "restarted" is sent when the package changed to one of another size and its
 * download starts again from 0 against the new `total`.
 */
export type InstallPhase = 'download' | 'paused' | 'restarted' | 'install' | 'done';

export interface InstallProgress {
  slug: string;
  phase: InstallPhase;
  downloaded: number;
  total: number;
  bps: number;
}

/** A program install or uninstall running natively, which the launcher's update would wait for. */
export interface ProgramChange {
  slug: string;
  change: 'install' | 'uninstall';
  /** Its download is paused: the update never waits for it. */
  paused: boolean;
}

export type DeliveryOutcome = 'delivered' | 'no_game' | 'unreachable' | 'refused' | 'shed';

export interface DeliveryRecord {
  /** Counts every webhook since the launcher started. */
  id: number;
  /** Milliseconds since the epoch. */
  at: number;
  slug: string;
  event: string;
  bodyBytes: number;
  outcome: DeliveryOutcome;
  /** The status the sender got from the relay. */
  answered: number;
  /** The game's own answer; 0 when it gave none. */
  gameStatus: number;
  tookMs: number;
  /** Sent from this page as a test, a replay or a soundcheck. */
  test: boolean;
  /** Carried from the streamer's cloud address on the backend. */
  cloud: boolean;
  /** Its body is still held in memory and can be sent again. */
  bodyKept: boolean;
}

/** The relay's answer to a test: 200 once the game took it, 404, 502... */
export interface TestSendAnswer {
  answered: number;
  tookMs: number;
}

export interface KeptWebhook {
  slug: string;
  /** After the slug, query string included. */
  eventPath: string;
  body: string;
}

export interface GameActivity {
  slug: string;
  registeredAt: number;
  lastRenewal: number;
  delivered: number;
  failed: number;
}

export interface RelayActivity {
  recorded: number;
  /** Newest first. */
  deliveries: DeliveryRecord[];
  games: GameActivity[];
}

/** A recorded install: `null` from `tool_install_info` when there is no record. */
export interface InstallInfo {
  version: string;
  /** False when the files were damaged or deleted by hand while the record stayed. */
  entrypointPresent: boolean;
  sizeBytes: number;
}

export interface InstallArgs {
  slug: string;
  version: string;
  url: string;
  entrypoint?: string;
  archiveType?: string;
  sha256?: string;
  manifestUrl?: string;
  manifestSha256?: string;
}

/** The window's behaviour as the user set it; `trayAvailable` says whether close to tray can be on. */
export interface WindowBehaviour {
  closeToTray: boolean;
  minimizeOnGameStart: boolean;
  startWithSystem: boolean;
  trayAvailable: boolean;
}

export type BehaviourSetting = 'close_to_tray' | 'minimize_on_game_start' | 'start_with_system';

/** The launch options kept for a program: the text as typed and the arguments it gives. */
export interface LaunchOptions {
  text: string;
  args: string[];
}

/** A program's time spent running; `last_played` in seconds since the epoch, 0 when never. */
export interface Playtime {
  seconds: number;
  last_played: number;
}

/** A link handed to the launcher, as the native side read it; a refused one is not repeated. */
export type TakenLink = { action: 'program' | 'launch'; slug: string } | { refused: true };

/** Every native operation the interface calls, with its arguments and answer. */
export interface Commands {
  tool_installed_version: { args: { slug: string }; result: string | null };
  install_tool: { args: InstallArgs; result: null };
  launch_tool: { args: { slug: string }; result: null };
  'launch_options.get': { args: { slug: string }; result: LaunchOptions };
  /** A text that does not split is refused with the reason. */
  'launch_options.set': { args: { slug: string; text: string }; result: LaunchOptions };
  'launch_options.split': { args: { text: string }; result: string[] };
  /** Every program ever seen running, by slug. */
  playtime: { args: Record<string, never>; result: Record<string, Playtime> };
  create_desktop_shortcut: { args: { slug: string; name: string }; result: null };
  pause_download: { args: { slug: string }; result: null };
  resume_download: { args: { slug: string }; result: null };
  /** The cancelled `install_tool` call then fails with exactly "install cancelled". */
  cancel_install: { args: { slug: string }; result: null };
  /** Bytes per second; 0 is no limit. */
  'download_limit.get': { args: Record<string, never>; result: number };
  'download_limit.set': { args: { bytesPerSecond: number }; result: null };
  uninstall_tool: { args: { slug: string }; result: null };
  tool_install_info: { args: { slug: string }; result: InstallInfo | null };
  open_install_folder: { args: { slug: string }; result: null };
  running_games: { args: Record<string, never>; result: string[] };
  relay_activity: { args: Record<string, never>; result: RelayActivity };
  relay_send_test: { args: { slug: string; event: string; body: string }; result: TestSendAnswer };
  relay_replay: { args: { id: number }; result: TestSendAnswer };
  /** A webhook from the streamer's cloud address, through the relay's own route and marked as such. */
  deliver_cloud_webhook: { args: { slug: string; event: string; body: string }; result: TestSendAnswer };
  relay_kept_body: { args: { id: number }; result: KeptWebhook };
  relay_forget_bodies: { args: Record<string, never>; result: null };
  'app.version': { args: Record<string, never>; result: string };
  'window.minimize': { args: Record<string, never>; result: null };
  'window.close': { args: Record<string, never>; result: null };
  'window.destroy': { args: Record<string, never>; result: null };
  'window.start_dragging': { args: Record<string, never>; result: null };
  'window.set_close_guard': { args: { enabled: boolean }; result: null };
  /** The links that arrived since the last call, oldest first. */
  'window.take_links': { args: Record<string, never>; result: TakenLink[] };
  'window.behaviour': { args: Record<string, never>; result: WindowBehaviour };
  'window.set_behaviour': { args: { setting: BehaviourSetting; on: boolean }; result: WindowBehaviour };
  'opener.open_url': { args: { url: string }; result: null };
  'process.exit': { args: { code: number }; result: null };
  'process.restart': { args: Record<string, never>; result: null };
  'updater.check': { args: { headers?: [string, string][]; timeout?: number }; result: unknown };
  'updater.download_and_install': {
    args: { rid: number; onEvent: number; headers?: [string, string][] };
    result: null;
  };
  'updater.download': { args: { rid: number; onEvent: number; headers?: [string, string][] }; result: null };
  'updater.program_changes': { args: Record<string, never>; result: ProgramChange[] };
  'updater.install': { args: { rid: number; downloads: 'wait' | 'cancel' }; result: null };
  'updater.stop_waiting': { args: Record<string, never>; result: null };
}

export interface Events {
  'install-progress': InstallProgress;
  'close-requested': Record<string, never>;
  'relay-activity': Record<string, never>;
  /** Links wait for `window.take_links`. */
  'links-waiting': Record<string, never>;
}

/** Outside the launcher the call is skipped and resolves undefined. */
export function invoke<K extends keyof Commands>(
  command: K,
  ...args: Commands[K]['args'] extends Record<string, never> ? [] : [Commands[K]['args']]
): Promise<Commands[K]['result'] | undefined> {
  return invokeRaw(command, args[0] ?? {}) as Promise<Commands[K]['result'] | undefined>;
}

export function listen<K extends keyof Events>(event: K, handler: (event: NativeEvent<Events[K]>) => void): Unlisten {
  return listenRaw(event, handler);
}
