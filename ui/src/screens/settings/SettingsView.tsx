import { texts } from '../../i18n/catalogue';
import { AccountPanel } from './AccountPanel';
import { UpdatesPanel } from './UpdatesPanel';
import './settings.css';

export function SettingsView() {
  return (
    <div className="settings">
      <h1 className="settings-title">{texts.settings.title}</h1>
      <p className="settings-subtitle">{texts.settings.subtitle}</p>
      <AccountPanel />
      <UpdatesPanel />
    </div>
  );
}
