// Stand-ins for the website's pages that the interface and the account mails
// link to, so that every link leads somewhere on a fresh machine. The forms
// talk to the same auth service paths a real website would.
const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function page(title, body, script = '') {
  return `<!doctype html><html lang="en"><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>${escapeHtml(title)} · Zandori</title>
<body style="font-family:sans-serif;max-width:32em;margin:4em auto;line-height:1.5">
<h1>${escapeHtml(title)}</h1>${body}
<p style="color:#777;font-size:small">Local stand-in for the Zandori website.</p>
${script ? `<script>${script}</script>` : ''}</body></html>`;
}

// Both forms post JSON and show the answer in the element #result.
const POST_JSON = `
async function postJson(path, body) {
  const response = await fetch(path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  const answer = await response.json().catch(() => ({}));
  return { ok: response.ok, answer };
}
function show(text) { document.getElementById("result").textContent = text; }`;

const FORGOT_PASSWORD = page(
  'Forgot your password?',
  `
<p>Enter the e-mail address of your account. If it has one, a link to choose a new password is sent to it.</p>
<form id="form"><label>Email <input name="email" type="email" required autocomplete="email"></label>
<button>Send link</button></form><p id="result" role="status"></p>`,
  `${POST_JSON}
document.getElementById("form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const email = new FormData(event.target).get("email");
  const { ok } = await postJson("/api/auth/request-password-reset", { email, redirectTo: location.origin + "/reset-password" });
  show(ok ? "If this address has an account, a link is on its way. Check your e-mail." : "That did not work. Try again in a moment.");
});`,
);

const RESET_PASSWORD = page(
  'Choose a new password',
  `
<form id="form"><label>New password <input name="password" type="password" minlength="8" required autocomplete="new-password"></label>
<button>Save password</button></form><p id="result" role="status"></p>`,
  `${POST_JSON}
const params = new URLSearchParams(location.search);
if (!params.get("token")) {
  document.getElementById("form").hidden = true;
  show("This link is no longer valid. Ask for a new one on the forgot-password page.");
}
document.getElementById("form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const newPassword = new FormData(event.target).get("password");
  const { ok, answer } = await postJson("/api/auth/reset-password", { newPassword, token: params.get("token") });
  if (ok) {
    event.target.hidden = true;
    show("Your password is changed. Go back to the Zandori launcher and log in with it.");
  } else {
    show(answer.code === "PASSWORD_TOO_SHORT" ? "Use at least 8 characters." : "This link is no longer valid. Ask for a new one on the forgot-password page.");
  }
});`,
);

const ACCOUNT = page('Your e-mail is confirmed', '<p>Go back to the Zandori launcher and log in.</p>');

const PRIVACY = page(
  'Privacy Policy',
  `
<p>The launcher sends your e-mail address, display name and password to create and use your account, and,
while you are signed in, reports of failed updates, installs and starts with the launcher version and platform.
This local backend keeps all of it in its data folder on this machine.</p>`,
);

const tutorial = (name) =>
  page(
    `How to use ${name}`,
    `
<p>Install ${escapeHtml(name)} from its page in the Zandori launcher, press the action button to start it, and
point your stream-interaction tool's webhooks at the launcher's relay on 127.0.0.1 port 9870.</p>`,
  );

const TUTORIAL_PATH = /^\/programs\/([a-z0-9-]+)\/tutorial$/;

/** The page for a GET of `pathname`, or null when there is none; `programName` looks up a slug. */
export async function websitePage(pathname, programName) {
  switch (pathname) {
    case '/account':
      return ACCOUNT;
    case '/forgot-password':
      return FORGOT_PASSWORD;
    case '/reset-password':
      return RESET_PASSWORD;
    case '/datenschutz':
      return PRIVACY;
  }
  const slug = TUTORIAL_PATH.exec(pathname)?.[1];
  if (slug === undefined) return null;
  const name = await programName(slug);
  return name === null ? null : tutorial(name);
}
