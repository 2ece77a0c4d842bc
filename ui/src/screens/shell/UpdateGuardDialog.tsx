import { texts } from '../../i18n/texts';
import type { Updater } from '../../update/UpdaterProvider';
import { RunningGamesQuestion } from './RunningGamesQuestion';

/** Before an update the user started restarts the launcher while games are registered. */
export function UpdateGuardDialog({ update }: { update: Updater }) {
  const games = update.askingGames;
  if (!games) return null;
  const t = texts.updateGuard;
  return (
    <RunningGamesQuestion
      className="update-guard"
      title={t.title}
      body={t.body(games.length)}
      games={games}
      onCancel={update.cancelInstall}
      actions={[{ label: t.confirm, onPress: update.confirmInstall, danger: true }]}
    />
  );
}
