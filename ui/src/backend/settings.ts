// Build-time settings (Vite env, see ui/.env). Trailing slashes are dropped
// so paths can be appended as they are.
const trim = (url: string) => url.replace(/\/+$/, '');

export const settings = {
  backendUrl: trim(import.meta.env.VITE_BACKEND_URL),
  backendSiteUrl: trim(import.meta.env.VITE_BACKEND_SITE_URL),
  websiteUrl: trim(import.meta.env.VITE_WEBSITE_URL),
};

export const authBaseUrl = `${settings.backendSiteUrl}/api/auth`;
