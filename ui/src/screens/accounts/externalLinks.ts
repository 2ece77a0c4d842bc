import { settings } from '../../backend/settings';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';

// Website pages open in the system browser, never inside the launcher's window.
function openWebsite(path: string) {
  invoke('opener.open_url', { url: `${settings.websiteUrl}${path}` }).catch((error) =>
    logFailure('opening the website failed:', error),
  );
}

export const openForgotPassword = () => openWebsite('/forgot-password');
export const openPrivacyPolicy = () => openWebsite('/datenschutz');
