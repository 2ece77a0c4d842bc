import { logFailure } from './bridge';
import { invoke } from './commands';

/** The games registered with the relay; a failing call counts as none. */
export async function runningGames(): Promise<string[]> {
  try {
    const games = await invoke('running_games');
    return Array.isArray(games) ? games.filter((g): g is string => typeof g === 'string') : [];
  } catch (error) {
    logFailure('running_games failed:', error);
    return [];
  }
}
