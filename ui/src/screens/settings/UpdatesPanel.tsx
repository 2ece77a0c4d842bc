import { useDevTester } from '../../catalogue/devTester';
import { texts } from '../../i18n/texts';
import { useUpdater } from '../../update/UpdaterProvider';
import { useLauncherVersion } from './launcherVersion';

function InfoRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <span className="settings-value">{value}</span>
    </div>
  );
}

export function UpdatesPanel() {
  const version = useLauncherVersion();
  const devTester = useDevTester();
  const { available, checking, lastChecked, checkNow, installNow } = useUpdater();
  const t = texts.settings;
  return (
    <section className="page-panel settings-panel">
      <h2 className="page-heading">{t.updatesHeading}</h2>
      <InfoRow label={t.currentVersion} value={version} />
      {devTester && <InfoRow label={t.updateChannel} value={t.devChannel} />}
      <InfoRow
        label={t.lastChecked}
        value={lastChecked === null ? t.never : new Date(lastChecked).toLocaleTimeString()}
      />
      <div className="settings-row settings-update">
        {available ? (
          <>
            <span>{t.updateReady(available.version)}</span>
            <button className="settings-button is-primary" onClick={installNow}>
              {t.installUpdate}
            </button>
          </>
        ) : (
          <>
            <span>{t.upToDate}</span>
            <button className="settings-button is-quiet" onClick={checkNow} disabled={checking}>
              {checking ? t.checking : t.checkNow}
            </button>
          </>
        )}
      </div>
    </section>
  );
}
