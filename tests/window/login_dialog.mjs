// Driving the log-in dialog of the launcher's page, shared by the tests that
// create accounts through it.

export const clickButton = (launcher, text, scope = 'document') =>
  launcher.run(
    `const button = [...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
     if (!button) throw new Error('no button ' + arguments[0]);
     button.click();`,
    [text],
  );

// React sees a value set through the element's own setter followed by an input event.
export const fillField = (launcher, label, value) =>
  launcher.run(
    `const field = [...document.querySelectorAll('.login-card label')]
       .find((l) => l.querySelector('span').textContent === arguments[0]).querySelector('input');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    [label, value],
  );

export const loginDialog = (launcher) =>
  launcher.run(`
    const card = document.querySelector('.login-card');
    if (!card) return null;
    return {
      title: card.querySelector('h2').textContent,
      text: card.textContent,
      error: card.querySelector('[role="alert"]')?.textContent ?? null,
      submitting: card.querySelector('button[type="submit"]')?.disabled ?? false,
      passwordProblem: card.querySelector('input[name="password"]')?.validationMessage ?? '',
    };`);
