import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ConnectorApp } from './app/ConnectorApp';
import './styles.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ConnectorApp />
  </StrictMode>,
);
