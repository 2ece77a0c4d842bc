import { cronJobs } from 'convex/server';
import { internal } from './_generated/api';

const crons = cronJobs();

// Mail whose delivery died is otherwise never tried again.
crons.interval('retry stuck mail', { minutes: 1 }, internal.emails.sweep);

// Cloud webhooks must not outlive their use, nor a claim its launcher.
crons.interval('end cloud webhooks', { minutes: 1 }, internal.cloudHooks.sweep);

export default crons;
