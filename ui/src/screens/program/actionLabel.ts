import { texts } from '../../i18n/texts';

/** `reading`: pressed, the release is being read; the button is held but keeps its label. */
export type BusyPhase = 'reading' | 'installing' | 'updating' | 'launching' | 'repairing' | 'uninstalling' | null;

export interface ActionState {
  available: boolean;
  busy: BusyPhase;
  installedVersion: string | null;
}

/** First match wins: availability, then the running step, then whether anything is installed. */
export function actionLabel({ available, busy, installedVersion }: ActionState): string {
  if (!available) return texts.program.comingSoon;
  if (busy && busy !== 'reading') return texts.program[busy];
  return installedVersion !== null ? texts.program.play : texts.program.install;
}

export function actionEnabled({ available, busy }: ActionState): boolean {
  return available && busy === null;
}
