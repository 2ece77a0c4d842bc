import { invoke } from '../../native/commands';

/** The installed version, or null when there is none (an empty answer included). */
export async function askInstalledVersion(slug: string): Promise<string | null> {
  return (await invoke('tool_installed_version', { slug })) || null;
}
