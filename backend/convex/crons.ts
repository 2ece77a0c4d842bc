import { cronJobs } from 'convex/server';
import { internal } from './_generated/api';

const crons = cronJobs();

// Mail whose delivery died is otherwise never tried again.
crons.interval('retry stuck mail', { minutes: 1 }, internal.emails.sweep);

export default crons;
