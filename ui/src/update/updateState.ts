import type { ProgramChange } from '../native/commands';
import type { UpdateHandle } from './nativeUpdater';

/**
 * An update held back by program changes that run natively: the user chooses
 * how to go on, the update downloads, then waits for the changes it does not cancel.
 */
export interface HandOff {
  changes: ProgramChange[];
  step: 'choosing' | 'downloading' | 'waiting';
}

export type BootState = 'checking' | 'updating' | 'ready';

export interface UpdateState {
  boot: BootState;
  percent: number;
  /** Found by the last successful `checkNow`; the start-up update never lands here. */
  available: UpdateHandle | null;
  checking: boolean;
  installing: boolean;
  /** The games named before an update the user started restarts the launcher; null while nobody is asked. */
  askingGames: string[] | null;
  /** Set while program changes hold the update being installed back. */
  handOff: HandOff | null;
  lastChecked: number | null;
}

export const initialUpdateState: UpdateState = {
  boot: 'checking',
  percent: 0,
  available: null,
  checking: false,
  installing: false,
  askingGames: null,
  handOff: null,
  lastChecked: null,
};

// Module-wide so the state and the once-per-process start-up update survive a
// provider being set up twice.
let state = initialUpdateState;
const listeners = new Set<() => void>();

export const getUpdateState = () => state;

export function setUpdateState(change: Partial<UpdateState>): void {
  state = { ...state, ...change };
  listeners.forEach((listener) => listener());
}

export function subscribeUpdateState(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function resetUpdateStateForTests(): void {
  state = initialUpdateState;
}
