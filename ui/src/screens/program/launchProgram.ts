import { invoke } from '../../native/commands';
import { minimizeIfChosenOnGameStart } from '../../native/window';

/** Starts an installed program the way Play does, from the page or from a link. */
export async function launchProgram(slug: string): Promise<unknown> {
  const launched = await invoke('launch_tool', { slug });
  minimizeIfChosenOnGameStart();
  return launched;
}
