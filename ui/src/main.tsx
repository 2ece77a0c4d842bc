import { createRoot } from 'react-dom/client';

import { App } from './App';
import { fontsReady } from './fonts';
import './styles/fonts.css';
import './styles/tokens.css';
import './styles/global.css';
import './styles/page.css';
import './screens/shell/shell.css';

fontsReady().then(() => {
  createRoot(document.getElementById('root')!).render(<App />);
});
