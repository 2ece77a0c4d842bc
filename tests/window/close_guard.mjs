// The close button and the close guard's dialog, shared by the tests that
// close the launcher through its page.

export const closeGuardDialog = (launcher) =>
  launcher.run(`
    const box = document.querySelector('[role="dialog"].close-guard');
    if (!box) return null;
    return {
      title: box.querySelector('h2').textContent,
      body: box.querySelector('p').textContent,
      games: [...box.querySelectorAll('li')].map((li) => li.textContent),
      buttons: [...box.querySelectorAll('button')].map((b) => b.textContent),
    };`);

// Pressed after the script answers, since the press may end the page.
export const pressSoon = (launcher, selector) =>
  launcher.run(
    `const target = document.querySelector(arguments[0]);
     if (!target) return false;
     setTimeout(() => target.click(), 20);
     return true;`,
    [selector],
  );

export const pressDialogButton = (launcher, label) =>
  launcher.run(
    `const button = [...document.querySelectorAll('[role="dialog"].close-guard button')].find((b) => b.textContent === arguments[0]);
     if (!button) return false;
     setTimeout(() => button.click(), 20);
     return true;`,
    [label],
  );

// A close request as the window manager's close button makes it.
export const requestWindowClose = (launcher) => launcher.run(`window.__zandori.invoke('window.close'); return true;`);
