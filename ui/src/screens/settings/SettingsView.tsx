import { texts } from '../../i18n/catalogue';
import { RegionBoundary } from '../shell/RegionBoundary';
import { AccountPanel } from './AccountPanel';
import { UpdatesPanel } from './UpdatesPanel';
import './settings.css';

export function SettingsView() {
  return (
    <div className="settings">
      <h1 className="settings-title">{texts.settings.title}</h1>
      <p className="settings-subtitle">{texts.settings.subtitle}</p>
      <RegionBoundary region="settings">
        <AccountPanel />
      </RegionBoundary>
      <RegionBoundary region="settings">
        <UpdatesPanel />
      </RegionBoundary>
    </div>
  );
}
