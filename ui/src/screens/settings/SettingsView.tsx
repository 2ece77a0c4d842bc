import { texts } from '../../i18n/texts';
import { RegionBoundary } from '../shell/RegionBoundary';
import { AccountPanel } from './AccountPanel';
import { BehaviourPanel } from './BehaviourPanel';
import { CloudWebhooksPanel } from './CloudWebhooksPanel';
import { DownloadsPanel } from './DownloadsPanel';
import { UpdatesPanel } from './UpdatesPanel';
import './settings.css';

export function SettingsView() {
  return (
    <div className="page settings">
      <h1 className="page-title settings-title">{texts.settings.title}</h1>
      <p className="page-subtitle">{texts.settings.subtitle}</p>
      <RegionBoundary region="settings">
        <AccountPanel />
      </RegionBoundary>
      <RegionBoundary region="settings">
        <CloudWebhooksPanel />
      </RegionBoundary>
      <RegionBoundary region="settings">
        <DownloadsPanel />
      </RegionBoundary>
      <RegionBoundary region="settings">
        <BehaviourPanel />
      </RegionBoundary>
      <RegionBoundary region="settings">
        <UpdatesPanel />
      </RegionBoundary>
    </div>
  );
}
