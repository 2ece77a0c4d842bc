// Stands in for the platform's cron runner: each interval job of
// convex/crons.ts runs on the host's timers while the host is up (a run missed
// while it was down is not made up, as with scheduled functions here).
const SECONDS = { seconds: 1, minutes: 60, hours: 3600 };

export async function startCrons({ deployment, log }) {
  const { default: crons } = await import('../convex/crons.ts');
  const timers = [];
  for (const [label, job] of Object.entries(crons.crons)) {
    const { type, ...every } = job.schedule;
    if (type !== 'interval') throw new Error(`cron "${label}": only interval schedules run on the local host`);
    const [unit, count] = Object.entries(every)[0];
    const [modulePath, exportName = 'default'] = job.name.split(':');
    const fn = (await import(`../convex/${modulePath}.ts`))[exportName];
    const kind = fn.isMutation ? 'mutation' : fn.isAction ? 'action' : 'query';
    const run = () =>
      deployment
        .internal(kind, job.name, job.args[0])
        .catch((error) => log(`cron "${label}" failed: ${error.message}`));
    timers.push(setInterval(run, count * SECONDS[unit] * 1000));
  }
  return { stop: () => timers.forEach(clearInterval) };
}
