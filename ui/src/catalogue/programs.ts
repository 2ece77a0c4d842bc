export type ProgramKind = 'tool' | 'game';
export type ProgramStatus = 'live' | 'soon';

/** A webhook a program understands, to rehearse with before going live. */
export interface SampleEvent {
  name: string;
  label: string;
  /** JSON text. */
  body: string;
}

export interface ProgramRecord {
  slug: string;
  name: string;
  kind: ProgramKind;
  status: ProgramStatus;
  /** A "soon" program that dev testers may already use. */
  devUnlock?: boolean;
  genre: string;
  tagline: string;
  description: string;
  /** A colour token, e.g. `var(--cyan)`. */
  accent: string;
  hero: string;
  icon: string;
  /** A tutorial page exists on the website. */
  tutorial?: boolean;
  sampleEvents?: readonly SampleEvent[];
}

const art = (slug: string) => ({ hero: `/art/${slug}-hero.jpg`, icon: `/art/${slug}-icon.png` });

/** The maker's programs, in the order they are presented. */
export const programs: readonly ProgramRecord[] = [
  {
    slug: 'keyjam',
    name: 'Keyjam',
    kind: 'tool',
    status: 'live',
    genre: 'Stream tool',
    tagline: 'Let your viewers jam your keys - one gift at a time.',
    description:
      'Keyjam hands your movement and jump keys to your TikTok LIVE audience. Every gift locks a key for a few seconds while you play, and an on-screen countdown shows exactly which key is jammed and for how long. Gifts stack on top of each other, you decide the longest a block may last, and you pick the sounds that play when a key locks. Keyjam stays out of the way of anti-cheat systems: while one is running, it never blocks a thing.',
    accent: 'var(--cyan)',
    ...art('keyjam'),
    tutorial: true,
    sampleEvents: [{ name: 'gift', label: 'Gift', body: '{"viewer":"test-viewer","gift":"rose","count":1}' }],
  },
  {
    slug: 'crowd-quiz',
    name: 'Crowd Quiz',
    kind: 'game',
    status: 'live',
    genre: 'Quiz show',
    tagline: 'The quiz show where your whole chat is the contestant.',
    description:
      'Crowd Quiz turns your TikTok LIVE into a quiz show with your chat in the hot seat. Viewers vote on every answer through webhooks and the majority answer gets locked in. Climb a 15-step prize ladder, pull one of three helps whenever you decide the crowd needs it, and draw on thousands of questions. The portrait 9:16 overlay fits your stream, and a drag-and-drop editor lets you lay it out your way.',
    accent: 'var(--orange)',
    ...art('crowd-quiz'),
    tutorial: true,
    sampleEvents: [{ name: 'vote', label: 'Vote', body: '{"viewer":"test-viewer","answer":"B"}' }],
  },
  {
    slug: 'gearshift',
    name: 'Gearshift',
    kind: 'tool',
    status: 'soon',
    devUnlock: true,
    genre: 'Stream tool',
    tagline: 'Gifts shift you up. The clock drags you down.',
    description:
      'Gearshift puts a ladder of 4 to 16 steps on your stream, drawn as stacked bars or as a rev counter. Viewer gifts push you up a step, while a timer on every step pulls you back down. Each step has its own webhook and its own gift hint, the colours run along a gradient as you climb, and you style the whole overlay live from a control window.',
    accent: 'var(--orange)',
    ...art('gearshift'),
  },
  {
    slug: 'heartbar',
    name: 'Heartbar',
    kind: 'tool',
    status: 'soon',
    devUnlock: true,
    genre: 'Stream tool',
    tagline: 'Your life bar drains. Your viewers keep you alive.',
    description:
      'Heartbar is a survival overlay: your life bar drains without pause, and likes, follows and gifts fill it back up. Every interaction also feeds a shared experience bar, and each level-up spins a reward wheel you set up yourself, with a jackpot wheel every few levels. Add gift-triggered skills with their own conditions and cooldowns, and style everything by dragging it into place in the editor.',
    accent: 'var(--cyan)',
    ...art('heartbar'),
  },
  {
    slug: 'sky-quarry',
    name: 'Sky Quarry',
    kind: 'game',
    status: 'soon',
    devUnlock: true,
    genre: 'Mining brawl',
    tagline: 'Mine a floating island while your chat rains ore.',
    description:
      'Sky Quarry drops you on a floating island with a pickaxe in first person. Your viewers decide how hard the dig gets: gifts rain more ore onto the field and make your pickaxe stronger or weaker. Clear the field and outlast the final countdown to win.',
    accent: 'var(--pink)',
    ...art('sky-quarry'),
  },
  {
    slug: 'goo-arena',
    name: 'Goo Arena',
    kind: 'game',
    status: 'live',
    genre: 'Blob arena',
    tagline: 'Grow your blob to 1000 mass - if your viewers let you.',
    description:
      'In Goo Arena you steer a single blob that starts at 50 mass and grows towards 1000. Your viewers pick a side: they send food and buffs to help you grow, or hunters, bombs, freezes and inverted controls to bring you down. Hold 1000 mass for ten seconds to win the round.',
    accent: 'var(--pink)',
    ...art('goo-arena'),
    tutorial: true,
    sampleEvents: [
      { name: 'food', label: 'Food', body: '{"viewer":"test-viewer","amount":5}' },
      { name: 'hunters', label: 'Hunters', body: '{"viewer":"test-viewer","count":3}' },
      { name: 'freeze', label: 'Freeze', body: '{"viewer":"test-viewer","seconds":4}' },
    ],
  },
];

export function findProgram(slug: string): ProgramRecord | undefined {
  return programs.find((program) => program.slug === slug);
}
