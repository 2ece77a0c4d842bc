import { texts } from '../../i18n/texts';
import type { CloseGuard } from './closeGuard';
import { RunningGamesQuestion } from './RunningGamesQuestion';

export function CloseGuardDialog({ guard }: { guard: CloseGuard }) {
  const { running } = guard;
  if (!running) return null;
  const t = texts.closeGuard;
  return (
    <RunningGamesQuestion
      className="close-guard"
      title={t.title}
      body={t.body(running.length)}
      games={running}
      onCancel={guard.cancel}
      actions={[
        { label: t.minimize, onPress: guard.minimize },
        { label: t.confirm, onPress: guard.confirm, danger: true },
      ]}
    />
  );
}
