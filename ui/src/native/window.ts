import { logFailure } from './bridge';
import { invoke } from './commands';

// Window operations never hold up the interface: a failure is only logged.
const quietly = (what: string, call: Promise<unknown>) => {
  call.catch((error) => logFailure(`${what} failed:`, error));
};

export const minimizeWindow = () => quietly('minimize', invoke('window.minimize'));
export const requestClose = () => quietly('close', invoke('window.close'));
export const destroyWindow = () => quietly('destroy', invoke('window.destroy'));
export const startDragging = () => quietly('start dragging', invoke('window.start_dragging'));
export const setCloseGuard = (enabled: boolean) =>
  quietly('close guard', invoke('window.set_close_guard', { enabled }));

/** After a game was started, when the user chose so in Settings. */
export const minimizeIfChosenOnGameStart = () =>
  quietly(
    'minimize on game start',
    invoke('window.behaviour').then((behaviour) => {
      if (behaviour?.minimizeOnGameStart) return invoke('window.minimize');
    }),
  );
